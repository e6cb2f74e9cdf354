// The fixture of the tests of received data: a fresh process and session
// (and the settings beside it), and the one datagram buffer their cases fill
// (put) before handing it on.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/session.h"
#include "core/link_record.h"
#include "fresh_process.h"
#include "settings/settings_state.h"

class ReceiveFixture : public ::testing::Test {
  protected:
    void SetUp() override { fresh_process(); }
    Session session;
    SettingsState& settings_state = session.settings_state;
    static inline unsigned char datagram[RX_CAPACITY];
    static int put(const std::string& bytes) {
        std::memcpy(datagram, bytes.data(), bytes.size());
        return static_cast<int>(bytes.size());
    }
};
