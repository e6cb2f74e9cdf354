#include "app/hooks.h"

#include "app/hot_keys.h"
#include "core/hooks.h"
#include "download/download.h"
#include "download/sequencing.h"
#include "keyboard/key_thread.h"

void install_app_hooks() {
    core_hooks.serve_download = download_file;
    core_hooks.on_download_trigger = on_download_trigger;
    set_hot_key_handler(handle_hot_key);
}
