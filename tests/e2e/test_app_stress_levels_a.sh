#!/usr/bin/env bash
# Through the real File menu and dialog: the first half of the OpenArena levels in turn, without a crash.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/app_steps.sh"
source "$(dirname "${BASH_SOURCE[0]}")/stress_steps.sh"
stress_start "$@"
stress_levels 0 2
stress_finish
