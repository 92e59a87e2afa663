#!/usr/bin/env bash
# Through the real File menu and dialog: a stream of malformed files, each refused or drawn without a crash.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/app_steps.sh"
source "$(dirname "${BASH_SOURCE[0]}")/stress_steps.sh"
stress_start "$@"
stress_malformed
stress_finish
