// The memory regime project and peers run in, shared by velmora_bench's cases. Every counter
// named like "own/peer" is a project/peer ratio; main prints them all again at the end of a run,
// as medians over the repetitions.
#pragma once

// How output memory is had. Fresh: every large block, ours and the peers', comes new from the
// system and faults its pages in as it is first written, as for a program that allocates per
// image. Recycled: freed blocks are kept and handed out again, ours (the native platform's spare
// bitmap memory) and the peers' (the allocator keeps large blocks), so no case pays for faults.
enum class eRegime { Fresh, Recycled };
void EnterRegime(eRegime regime);
const char* RegimeName(eRegime regime);
