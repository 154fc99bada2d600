#pragma once
// The DOS error codes live with the code that talks to the operating system;
// the library and the programs use the same names.
#include "platform/doserror.h"
