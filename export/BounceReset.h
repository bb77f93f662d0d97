#pragma once

class CantabelProcessor;

// Move-assigns default export settings into the processor and fills the
// per-part and per-track lists.
void resetBounceSettings (CantabelProcessor& processor);
