/*
 * Translates between path names on the command line and settings in a KernelChoice, in both
 * directions. One table drives it all: the help text lists its rows, AddForcedPaths runs the
 * setter of each row named, and DescribeForcedPaths runs the tests of the rows to find which names
 * hold. Nothing but the KernelChoice carries state from one call to the next, so repeated calls on
 * the same object add up, and a later name overrides an earlier one where both set the same field.
 */
#include "ForcedPaths.h"

#include <climits>
#include <functional>

namespace {

// One row of the table. The two functions have to agree: after force has run on a choice, forced
// must return true for it, or the description would leave out a path just asked for.
struct Path {
    const char* name;
    const char* what;
    std::function<void(KernelChoice&)> force;
    std::function<bool(const KernelChoice&)> forced;
};

// Row order is the order of the help text and of the description. Rows may share fields:
// "blocked,grouped" ends with schedule Never, so only grouped is described, while "packed-chains"
// alone also sets schedule Always and is described as "blocked,packed-chains".
const Path kPaths[] = {
    {"list-walk", "numeric phase: NumericFactorize, no schedule",
     [](KernelChoice& c) { c.schedule = Forced::Never; c.groupedWalk = Forced::Never; },
     [](const KernelChoice& c) { return c.schedule == Forced::Never && c.groupedWalk == Forced::Never; }},
    {"grouped", "numeric phase: NumericFactorizeGrouped, no schedule",
     [](KernelChoice& c) { c.schedule = Forced::Never; c.groupedWalk = Forced::Always; },
     [](const KernelChoice& c) { return c.schedule == Forced::Never && c.groupedWalk == Forced::Always; }},
    {"blocked", "numeric phase: a schedule and NumericFactorizeBlocked",
     [](KernelChoice& c) { c.schedule = Forced::Always; },
     [](const KernelChoice& c) { return c.schedule == Forced::Always; }},
    {"panels", "NumericFactorizeBlocked starts a panel at every target that can",
     [](KernelChoice& c) { c.panelFrom = 0; }, [](const KernelChoice& c) { return c.panelFrom == 0; }},
    {"no-panels", "NumericFactorizeBlocked works every target alone",
     [](KernelChoice& c) { c.panelFrom = INT_MAX; }, [](const KernelChoice& c) { return c.panelFrom == INT_MAX; }},
    {"packed-chains", "NumericFactorizeBlocked packs every chain of nested targets it may",
     [](KernelChoice& c) { c.schedule = Forced::Always; c.packedFrom = 0; },
     [](const KernelChoice& c) { return c.packedFrom == 0; }},
    {"no-packed-chains", "NumericFactorizeBlocked packs no chain",
     [](KernelChoice& c) { c.packedFrom = LLONG_MAX; }, [](const KernelChoice& c) { return c.packedFrom == LLONG_MAX; }},
    {"numeric-pairs", "the numeric kernels on pairs of doubles, not on wide vectors",
     [](KernelChoice& c) { c.wideNumeric = false; }, [](const KernelChoice& c) { return !c.wideNumeric; }},
    {"load-by-search", "values loaded by LoadValues",
     [](KernelChoice& c) { c.loadByColumn = Forced::Never; },
     [](const KernelChoice& c) { return c.loadByColumn == Forced::Never; }},
    {"load-by-column", "values loaded by LoadValuesByColumn",
     [](KernelChoice& c) { c.loadByColumn = Forced::Always; },
     [](const KernelChoice& c) { return c.loadByColumn == Forced::Always; }},
    {"backward-order", "the analysis keeps the backward order; single solves go interleaved",
     [](KernelChoice& c) { c.backwardOrder = Forced::Always; },
     [](const KernelChoice& c) { return c.backwardOrder == Forced::Always; }},
    {"no-backward-order", "no backward order: every backward pass from the last column",
     [](KernelChoice& c) { c.backwardOrder = Forced::Never; },
     [](const KernelChoice& c) { return c.backwardOrder == Forced::Never; }},
    {"strips-ordered", "strips of several vectors take the backward order where one is kept",
     [](KernelChoice& c) { c.stripsOrdered = Forced::Always; },
     [](const KernelChoice& c) { return c.stripsOrdered == Forced::Always; }},
    {"strips-unordered", "strips of several vectors run the backward pass from the last column",
     [](KernelChoice& c) { c.stripsOrdered = Forced::Never; },
     [](const KernelChoice& c) { return c.stripsOrdered == Forced::Never; }},
    {"solve-pairs", "SolveFactoredInterleaved on pairs of doubles",
     [](KernelChoice& c) { c.solveVectors = 0; }, [](const KernelChoice& c) { return c.solveVectors == 0; }},
    {"solve-4", "SolveFactoredInterleaved on vectors of 4 doubles at most",
     [](KernelChoice& c) { c.solveVectors = 1; }, [](const KernelChoice& c) { return c.solveVectors == 1; }},
};

}  // namespace

const char* ForcedPathsHelp()
{
    // Built on the first call and kept until the program ends, so the returned pointer stays valid
    // for callers.
    static const std::string help = [] {
        std::string text;
        for (const Path& path : kPaths) {
            // Pads names to a column of 20. A name longer than 20 would make the unsigned count
            // wrap around and the string constructor throw; "no-backward-order" has 17 characters
            // and gets 3 blanks.
            text += "  " + std::string(path.name) + std::string(20 - std::string(path.name).size(), ' ') +
                    path.what + "\n";
        }
        return text;
    }();
    return help.c_str();
}

bool AddForcedPaths(const std::string& list, KernelChoice& choice, std::string& unknown)
{
    // With "grouped,panels" (14 characters) the passes start at 0 and 8; the second finds no
    // comma, sets start to 15 and so ends the loop. Empty pieces are skipped.
    for (std::size_t start = 0; start <= list.size();) {
        std::size_t comma = list.find(',', start);
        if (comma == std::string::npos) {
            comma = list.size();
        }
        const std::string name = list.substr(start, comma - start);
        start = comma + 1;
        if (name.empty()) {
            continue;
        }
        bool known = false;
        for (const Path& path : kPaths) {
            if (name == path.name) {
                path.force(choice);
                known = true;
            }
        }
        if (!known) {
            // Names before the unknown one have already changed choice, so after false it is
            // partly updated.
            unknown = name;
            return false;
        }
    }
    return true;
}

std::string DescribeForcedPaths(const KernelChoice& choice)
{
    std::string names;
    for (const Path& path : kPaths) {
        if (path.forced(choice)) {
            names += (names.empty() ? "" : ",") + std::string(path.name);
        }
    }
    return names.empty() ? "policy" : names;
}
