#!/usr/bin/env bash
# Through the real File menu and dialog: the same level opened 50 times while the resident memory is
# sampled after each open: it must not grow from one open to the next.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/app_steps.sh"
source "$(dirname "${BASH_SOURCE[0]}")/stress_steps.sh"
stress_start "$@"
stress_memory
stress_finish
