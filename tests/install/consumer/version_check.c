/* SPDX-License-Identifier: Apache-2.0
 * The version macros of the installed header against the version the
 * package announces (EXPECTED_*, from the CMake package or pkg-config). */
#include <erspan_cc/erspan_api.h>

_Static_assert(ERSPAN_VERSION_MAJOR == EXPECTED_MAJOR, "major version of the header");
_Static_assert(ERSPAN_VERSION_MINOR == EXPECTED_MINOR, "minor version of the header");
_Static_assert(ERSPAN_VERSION_PATCH == EXPECTED_PATCH, "patch version of the header");
_Static_assert(ERSPAN_VERSION == ((EXPECTED_MAJOR << 16) | (EXPECTED_MINOR << 8) | EXPECTED_PATCH),
               "combined version of the header");

int main(void)
{
    return 0;
}
