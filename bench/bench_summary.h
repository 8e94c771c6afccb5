// What every benchmark file shares: the ratios of a run, printed together at its end as medians
// over the repetitions, and (velmora_bench only) the memory regime project and peers run in.
#pragma once
#include <string>

// One project/peer ratio of one run of a case; `key` names the peer ("own/spng").
void RecordRatio(const std::string& benchmark, const std::string& key, double value);
// Every recorded ratio: the median over the runs of each case and key, with their count.
void PrintRatioSummary();

// How output memory is had. Fresh: every large block, ours and the peers', comes new from the
// system and faults its pages in as it is first written, as for a program that allocates per
// image. Recycled: freed blocks are kept and handed out again, ours (the native platform's spare
// bitmap memory) and the peers' (the allocator keeps large blocks), so no case pays for faults.
enum class eRegime { Fresh, Recycled };
void EnterRegime(eRegime regime);
const char* RegimeName(eRegime regime);
