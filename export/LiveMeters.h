#pragma once

// Whether a meter plug-in in the DAW owns a slot of the shared meter block
// and wrote its heartbeat less than 3000 ms ago; those apply the balance
// themselves. False when the block cannot be opened.
bool liveMeterPluginsPresent();
