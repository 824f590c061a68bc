#pragma once

class QThreadPool;

namespace kestovane {

// The pool the application's own background work runs on (imports, walks, loads, parallel chunks),
// as many threads as the machine has cores. Qt's global pool is left to Qt: the raster paint
// engine splits a tall shape's fill across the global pool and waits for the pieces on the
// painting thread, so long work queued there would hold the window's repaints behind it.
// Like the global pool, it is waited for when the application object goes away.
QThreadPool& workerThreadPool();

} // namespace kestovane
