// Stand-ins for the writers and passes of the part writer that are not
// written yet. They leave the parts as they are.

#include "orchestration/writer/PartWriterStages.h"
