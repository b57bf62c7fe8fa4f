// The headless services during a run: Ctrl-C, a request to terminate and a
// closed terminal each end the run as a cancel; outside a run they keep
// their usual effect.
#include <gtest/gtest.h>

#include <signal.h>

#include "korvanta/Services.h"

using namespace kvt;

TEST(HeadlessInterrupt, SignalsDuringARunAreACancel) {
  THeadlessServices services;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    services.RunStarted();
    EXPECT_FALSE(services.TakeInterrupt());
    ::raise(sig);
    EXPECT_TRUE(services.TakeInterrupt()) << sig;
    EXPECT_FALSE(services.TakeInterrupt()) << "reported once";
    services.RunEnded();
    // After the run the process's own handling is back.
    struct sigaction now;
    ::sigaction(sig, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << sig;
  }
}
