// Scripted modules for the shell's host tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "block.h"
#include "config.h"
#include "exit.h"
#include "module_names.h"
#include "sim.h"

#define MODULE_FILE(id, file) file,
inline const std::vector<std::string> all_modules = {MODULE_NAMES(MODULE_FILE)};
#undef MODULE_FILE

// Runs the given actions on successive starts, then `then` on every later one.
inline sim::Module steps(std::vector<sim::Module> list, sim::Module then = [](ParamBlock&) {}) {
    auto next = std::make_shared<size_t>(0);
    return [list = std::move(list), then = std::move(then), next](ParamBlock& b) {
        if (*next < list.size()) list[(*next)++](b);
        else then(b);
    };
}

inline void nothing(ParamBlock&) {}
inline void quit_menu(ParamBlock& b) { b.menu_choice = 1; }

// A machine with all nine module files; each does nothing except the
// menu, which quits once the test's own script has run out.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim::reset();
        for (const auto& name : all_modules) machine().modules[name] = nothing;
        machine().modules["gg.dat"] = [](ParamBlock& b) {
            if (b.prematch_mode == 0) b.menu_choice = 1;
        };
    }
    static sim::Machine& machine() { return sim::machine(); }
    static const std::vector<sim::Start>& starts() { return machine().starts; }
    static std::vector<std::string> order() { return machine().order(); }
    int run() { return sim::run_shell(); }
};

// The start-up modules of this build when nothing skips them.
inline std::vector<std::string> startup_order() {
    if (quick_build) return {"cred.dat", "fli.dat"};
    return {"cred.dat", "lan.dat", "fli.dat"};
}

inline std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
