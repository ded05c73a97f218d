// SPDX-License-Identifier: Apache-2.0
// Boards and their roles. An SMB or CMB board answers only the SMB/CMB
// question, an LPU board only the LPU-capability one: the library binds on
// either and holds only on the former.
#include "sim/board.h"

namespace sim {

Board::Board(std::string name, Role role) : name_(std::move(name)), role_(role)
{
    setRole(role);
}

void Board::powerCycle()
{
    db_.clearTables();
    aib_.forgetAll();
    queue_.clear();
    observe_.powerOff();
    sync_ = SyncState{};
}

void Board::setRole(Role role)
{
    role_ = role;
    answers_.isMmb = role == Role::Main ? 1 : 0;
    answers_.isSmbOrCmb = role == Role::Smb || role == Role::Cmb ? 1 : 0;
    answers_.lpuCapability = role == Role::Lpu ? 1 : 0;
}

}  // namespace sim
