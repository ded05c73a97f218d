// SPDX-License-Identifier: Apache-2.0
// One board of the chassis: its role answers and its parts. Every service
// call of the library is answered by the current board's parts.
#ifndef ERSPAN_SIM_BOARD_H
#define ERSPAN_SIM_BOARD_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sim/aib.h"
#include "sim/l3.h"
#include "sim/mirror_db.h"
#include "sim/names.h"
#include "sim/observe.h"
#include "sim/queue.h"
#include "sim/sync_state.h"

namespace sim {

enum class Role { Main, Smb, Cmb, Lpu, Other };

inline constexpr auto kRoleNames = nameTable<Role>({{Role::Main, "main"},
                                                    {Role::Smb, "smb"},
                                                    {Role::Cmb, "cmb"},
                                                    {Role::Lpu, "lpu"},
                                                    {Role::Other, "other"}});

inline const char* roleName(Role role)
{
    return kRoleNames.name(role);
}
inline std::optional<Role> roleFromName(std::string_view name)
{
    return kRoleNames.find(name);
}

// What the role and capacity questions answer on this board. Capacity item 0
// answers capacityCode and, when that is 0, capacityValue: by default 0 and
// 1, so aib1 takes part in both forms of the capacity rule.
struct RoleAnswers {
    uint32_t isMmb = 0;
    uint32_t isSmbOrCmb = 0;
    uint32_t lpuCapability = 0;
    uint32_t needDynAllocRes = 0;
    uint32_t capacityCode = 0;
    uint32_t capacityValue = 1;
    uint32_t aib1Flag = 0;
};

class Board {
public:
    Board(std::string name, Role role);
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    const std::string& name() const { return name_; }
    Role role() const { return role_; }
    // Sets the three role answers; the capacity and dynamic-allocation
    // answers are left as they are.
    void setRole(Role role);

    // Power lost and back: tables, AIB holds and bindings, queue and
    // programming are gone; role answers, L3 tables and pool sizes stay.
    void powerCycle();

    RoleAnswers& answers() { return answers_; }
    const RoleAnswers& answers() const { return answers_; }
    MirrorDb& db() { return db_; }
    L3Service& l3() { return l3_; }
    AibService& aib() { return aib_; }
    MsgQueue& queue() { return queue_; }
    ObservePorts& observe() { return observe_; }
    SyncState& sync() { return sync_; }
    const SyncState& sync() const { return sync_; }
    const MirrorDb& db() const { return db_; }
    const AibService& aib() const { return aib_; }
    const ObservePorts& observe() const { return observe_; }

private:
    std::string name_;
    Role role_;
    RoleAnswers answers_;
    MirrorDb db_;
    L3Service l3_;
    AibService aib_;
    MsgQueue queue_;
    ObservePorts observe_;
    SyncState sync_;
};

}  // namespace sim

#endif
