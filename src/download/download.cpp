// Placeholder until the block protocol is built.
#include "download/download.h"

void download_file() {}
