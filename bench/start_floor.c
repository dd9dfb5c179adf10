// SPDX-License-Identifier: MIT
/* The cheapest program there is on this machine: it starts and ends. muxaphon's start-up and
 * exit (loading, run-time set-up, static constructors, exit handlers) are measured against it. */
int main(void) { return 0; }
