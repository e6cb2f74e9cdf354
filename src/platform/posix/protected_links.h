// When a symbolic link may be followed, as the kernel decides under
// fs.protected_symlinks: a link in a directory that is sticky and
// world-writable (/tmp) is followed only by its owner, or when the
// directory's owner owns it too, so that nobody can plant a link there that
// makes another user's program write elsewhere. Pure, for the tests.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

inline bool link_followable(uid_t follower, uid_t link_owner, mode_t dir_mode, uid_t dir_owner) {
    if (link_owner == follower) return true;
    const mode_t shared = S_ISVTX | S_IWOTH;
    if ((dir_mode & shared) != shared) return true;
    return link_owner == dir_owner;
}
