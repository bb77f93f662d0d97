#pragma once

#include <vector>

class CantabelProcessor;

// Milliseconds (0..250) by which each of the 135 export tracks is moved
// earlier so that slow attacks land on the beat; empty when the option is
// off. Takes the state lock.
std::vector<double> trackLeadTimes (CantabelProcessor& processor);
