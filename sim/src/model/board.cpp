// SPDX-License-Identifier: Apache-2.0
// Boards and their roles. An SMB or CMB board answers only the SMB/CMB
// question, an LPU board only the LPU-capability one: the library binds on
// either and holds only on the former.
#include "sim/board.h"

namespace sim {

const char* roleName(Role role) {
    switch (role) {
    case Role::Main:
        return "main";
    case Role::Smb:
        return "smb";
    case Role::Cmb:
        return "cmb";
    case Role::Lpu:
        return "lpu";
    case Role::Other:
        return "other";
    }
    return "?";
}

std::optional<Role> roleFromName(std::string_view name) {
    for (Role role : {Role::Main, Role::Smb, Role::Cmb, Role::Lpu, Role::Other}) {
        if (name == roleName(role)) {
            return role;
        }
    }
    return std::nullopt;
}

const char* syncStatusName(SyncStatus status) {
    switch (status) {
    case SyncStatus::InSync:
        return "in-sync";
    case SyncStatus::Resyncing:
        return "resyncing";
    case SyncStatus::OutOfSync:
        return "out-of-sync";
    }
    return "?";
}

std::optional<SyncStatus> syncStatusFromName(std::string_view name) {
    for (SyncStatus s : {SyncStatus::InSync, SyncStatus::Resyncing, SyncStatus::OutOfSync}) {
        if (name == syncStatusName(s)) {
            return s;
        }
    }
    return std::nullopt;
}

Board::Board(std::string name, Role role) : name_(std::move(name)), role_(role) {
    setRole(role);
}

void Board::powerCycle() {
    db_.clearTables();
    aib_.forgetAll();
    queue_.clear();
    observe_.powerOff();
    sync_ = SyncState{};
}

void Board::setRole(Role role) {
    role_ = role;
    answers_.isMmb = role == Role::Main ? 1 : 0;
    answers_.isSmbOrCmb = role == Role::Smb || role == Role::Cmb ? 1 : 0;
    answers_.lpuCapability = role == Role::Lpu ? 1 : 0;
}

}  // namespace sim
