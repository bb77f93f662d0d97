#pragma once

// Whether a meter plug-in in the DAW owns a slot of the shared meter block
// and wrote its heartbeat less than 3000 ms ago; those apply the balance
// themselves. No block exists yet, so no meter counts as alive.
bool liveMeterPluginsPresent();
