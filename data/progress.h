#pragma once

#include <QtGlobal>
#include <functional>

// How far a long operation has gone: `done` of `total` (0 when the total is unknown). The
// operation calls it as often as it likes; the receiver decides what to show and when.
using ProgressCallback = std::function<void(qint64 done, qint64 total)>;
