// Connects the lower layers to the application: the download subsystem to
// the service loop and the receive path, the hot-key table to the key
// thread. Called once at start-up (and by the tests' reset).
#pragma once

void install_app_hooks();
