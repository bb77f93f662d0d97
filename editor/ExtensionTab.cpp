#include "editor/ExtensionTab.h"

#include "model/ExtensionProducto.h"

// The hook's default lives beside the tab type, which it must see complete;
// the engine itself never needs a component type.
std::unique_ptr<ExtensionTab> ExtensionProducto::createTab()
{
    return nullptr;
}
