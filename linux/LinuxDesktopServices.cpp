#include "linux/LinuxDesktopServices.h"
