// Built with the include roots of boot alone: boot's own header is found, job's is not.
#include "boot/boot_protocol.h"
#include "job/jobs.h"
