#pragma once

namespace kestovane {

// TagLib fills some of its lookup tables (the ID3v2 frame names of the property keys, the MP4
// item names, the ID3v1 genres) on their first use, without a lock: two threads using them first
// at the same time can corrupt them, and a later lookup then never ends. This fills them once,
// on the calling thread, while other callers wait. Call it before using TagLib on several
// threads; cheap after the first call. Any thread.
void prepareTagLibTables();

} // namespace kestovane
