/*
 * Creates the default extension and hands its ownership to the caller.
 */
#include "model/ExtensionProducto.h"

std::unique_ptr<ExtensionProducto> createProductExtension (CantabelProcessor&)
{
    return std::make_unique<ExtensionProducto>();
}
