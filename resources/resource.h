// Identifiers of the program's resources.
#pragma once

#define IDI_MAIN 101
#define IDR_MENU 102
#define ID_FILE_EXIT 40001
#define ID_FILE_OPEN 40002
