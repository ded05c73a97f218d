// SPDX-License-Identifier: Apache-2.0
// The steps the library takes with one candidate next hop, in its order, for
// the harnesses that must take or answer them in that same order: the bench
// floor takes them (floor_cycle.cpp, and floor_check proves its calls equal
// to the library's), the fuzz corpus answers them (fuzz/make_corpus.py reads
// the two lists below, so keep each a plain list of CandidateStep:: names).
// erspan-sim's explain keeps no order: it reads the library's calls.
//
// A candidate goes through its steps until one passes it over or the last
// takes it; the next hops are candidates in the order of the route look-up.
#ifndef SIM_CANDIDATE_STEPS_H
#define SIM_CANDIDATE_STEPS_H

#include <cstdint>

namespace sim {

enum class CandidateStep : uint8_t {
    Valid,          // the item's own mark, no call (a direct route skips it)
    ErspanSupport,  // MIRR_IFM_IsIfIndexSupportByErspan of the item's interface
    StopArpMiss,    // MIRR_L3_StopArpMiss; its answer is not used
    BindArp,        // MIRR_L3_BindArp; a miss is handed over (MIRR_L3_SaveArpMissData)
    FakeEntry,      // a fake ARP entry passes the candidate over, no call
    LinkUp,         // MIRR_IFM_IsIfIndexLinkUp of the entry's out port
    NdLookup,       // MIRR_L3_GetNdByKey; not usable: an ND miss (MIRR_L3_TriggerNdMiss)
    OutInterface,   // the configuration's required out interface, no call
    Vsi,            // MIRR_L3_GetVsiIndex of the item's interface; found: the candidate is taken
};

// IPv4: through the ARP table.
inline constexpr CandidateStep kArpCandidateSteps[] = {
    CandidateStep::Valid,        CandidateStep::ErspanSupport, CandidateStep::StopArpMiss,
    CandidateStep::BindArp,      CandidateStep::FakeEntry,     CandidateStep::LinkUp,
    CandidateStep::OutInterface, CandidateStep::Vsi,
};

// IPv6: through the ND table; no fake entry, no link check.
inline constexpr CandidateStep kNdCandidateSteps[] = {
    CandidateStep::Valid,        CandidateStep::ErspanSupport, CandidateStep::NdLookup,
    CandidateStep::OutInterface, CandidateStep::Vsi,
};

}  // namespace sim

#endif
