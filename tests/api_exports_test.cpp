// The shared library must export exactly the six functions.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

TEST(Exports, ExactlyTheSixFunctions) {
    // nm's error text joins its output, so fgets reads that too.
    std::string cmd = std::string("nm -D --defined-only ") + KYVORA_SO_PATH + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::set<std::string> names;
    char line[1024];
    while (fgets(line, sizeof(line), p) != nullptr) {
        std::istringstream ss(line);
        std::string addr, type, name;
        // Only lines with address, type and name count, as in "00001a20 T KyAlgoInit"; shorter
        // lines are skipped.
        if (ss >> addr >> type >> name) names.insert(name);
    }
    // pclose returns the shell's exit status, so a failing nm ends the test here.
    ASSERT_EQ(pclose(p), 0);
    const std::set<std::string> expected = {"KyAlgoInit",   "KyAlgoDeInit",  "KyAlgoIntegrateInfo",
                                            "KyAlgoChoose", "KyAlgoCompare", "KyAlgoSimilar"};
    EXPECT_EQ(names, expected);
}
