/* SPDX-License-Identifier: Apache-2.0
 * The per-header declaration checks are compile-time: building them is the
 * check. Running the result only says the build got that far. */
int main(void)
{
    return 0;
}
