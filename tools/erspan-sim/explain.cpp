// explain OB: the last resolution of an observe index, told from the calls
// the library made and the answers it got.
#include "runner.h"

namespace erspan_sim {

void Runner::exec(const Statement&, const ExplainStmt&) {}

std::string Runner::answerText(const sim::Call&) {
    return {};
}

}  // namespace erspan_sim
