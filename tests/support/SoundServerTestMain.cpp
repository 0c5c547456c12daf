// The main of the test programs that run on private sound servers: a run whose server
// crashed under it is run once more (PulseServer::runAgainAfterACrash).
#include <gtest/gtest.h>

#include <vector>

#include "support/PulseServer.h"

int main(int argc, char** argv)
{
    std::vector<char*> arguments(argv, argv + argc + 1);  // before the test flags are taken out
    testing::InitGoogleTest(&argc, argv);
    return PulseServer::runAgainAfterACrash(RUN_ALL_TESTS(), arguments.data());
}
