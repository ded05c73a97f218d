// SPDX-License-Identifier: Apache-2.0
// show records: what each board's mirror database stores, a thing a line.
#include "show_text.h"
#include "statement_family.h"

#include "sim/board.h"

namespace erspan_sim {
namespace {

// Goes through the database one table at a time, so a board's things come out grouped by kind. The
// name given to `thing` is what tells the kinds apart, and an empty table adds nothing.
Shown records(sim::Board& b)
{
    Shown shown;
    for (const PortObserveCfg& cfg : b.db().configs().rows()) {
        shown.thing("configuration", valuesOf(cfg));
    }
    for (const MirrorArp& rec : b.db().mirrorArps().rows()) {
        shown.thing("mirror-arp", valuesOf(rec));
    }
    for (const AibRes& res : b.db().aibRes().rows()) {
        shown.thing("aib-pair", valuesOf(res));
    }
    // In the words of dynres add.
    for (const DynResource& res : b.db().dynResources()) {
        // The other three kinds get their fields from `valuesOf`, but these are spelled out here,
        // so a new member of `DynResource` shows only once it is added to this list.
        shown.thing("dyn-res", {{"type", num(res.resType)},
                                {"res", num(res.resIndex)},
                                {"bitmap", num(res.obBitmap)},
                                {"mirror", num(res.mirrorId)}});
    }
    return shown;
}

void run(Runner& runner, const Statement& s)
{
    showEachBoard(runner, s, records);
}

}  // namespace

const StatementFamily& statementFamily_show_records()
{
    static const StatementFamily kFamily{
        kTellingSection + 30,
        {
            {"show records", "", "show records on lpu1",
             "Configurations, mirror-ARP records, AIB pair records and dynamic resources.",
             BoardRule::Every, false, parseNoWords, run},
        }};
    return kFamily;
}

}  // namespace erspan_sim
