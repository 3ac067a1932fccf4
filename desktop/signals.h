// Signals handled on the event loop: the handler only writes a byte to a
// pipe, which wakes the loop; everything else runs there as ordinary code.
#pragma once

#include <functional>
#include <initializer_list>

class QObject;

// Runs call on the event loop, while owner lives, when one of sigs comes.
// Each signal's handler goes when it has come once, so that the same signal
// again has its default effect. Once a process: a later call does nothing.
void CallOnSignals(std::initializer_list<int> sigs, QObject* owner, std::function<void()> call);
