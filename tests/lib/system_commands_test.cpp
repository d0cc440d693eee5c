/*
 * Checks the machine facts and load readings of the system commands against a fake /proc and /sys
 * tree built for each test, then once against the real machine. The FakeMachine fixture writes
 * cpuinfo, stat and per-process stat and statm files under a temporary root and hands its two
 * folders to make_system_reader. Each test then parses the JSON that maquina_reply or
 * leitura_sistema_reply returns. A reading is measured against the reader's previous sample, so
 * the order of the stat writes and the reply calls inside a test matters.
 */
#include "lib/system_commands.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace korvex {
namespace {

namespace fs = std::filesystem;

// A fake /proc and /sys tree in a temporary folder.
struct FakeMachine : ::testing::Test {
    fs::path root;
    SystemPaths paths;

    void SetUp() override {
        // The process id and the test name in the folder name keep parallel test processes and
        // different tests apart; remove_all then clears any tree left from an earlier run.
        root = fs::temp_directory_path() /
               ("korvex-sys-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "proc");
        fs::create_directories(root / "sys");
        paths = {(root / "proc").string(), (root / "sys").string()};
    }
    void TearDown() override { fs::remove_all(root); }

    void write(const std::string& relative, const std::string& text) {
        fs::path path = root / relative;
        fs::create_directories(path.parent_path());
        // The temporary stream is flushed and closed at the end of the statement, so the file is
        // whole before any reader opens it.
        std::ofstream(path) << text;
    }
    // Logical processors as (physical id, core id, brand, cpu MHz).
    void cpus(std::initializer_list<std::tuple<int, int, std::string, std::string>> list) {
        std::string text;
        int index = 0;
        for (const auto& [package, core, brand, mhz] : list) {
            text += "processor\t: " + std::to_string(index++) + "\n";
            text += "model name\t: " + brand + "\n";
            text += "cpu MHz\t\t: " + mhz + "\n";
            text += "physical id\t: " + std::to_string(package) + "\n";
            text += "core id\t\t: " + std::to_string(core) + "\n\n";
        }
        write("proc/cpuinfo", text);
    }
    void stat(u64 user, u64 idle) {
        // The aggregate line carries user time as its first field and idle time as its fourth; the
        // per-processor line after it should not count toward the machine's total.
        write("proc/stat", "cpu  " + std::to_string(user) + " 0 0 " + std::to_string(idle) +
                               " 0 0 0 0 0 0\ncpu0 1 2 3 4 5 6 7 8 9 10\n");
    }
    void process(u32 pid, u64 utime, u64 stime, u64 resident_pages) {
        auto dir = "proc/" + std::to_string(pid);
        // The name holds a space and its own parentheses; utime and stime then stand as the
        // fourteenth and fifteenth fields.
        write(dir + "/stat", std::to_string(pid) + " (a (weird) name) S 1 2 3 4 5 6 7 8 9 10 " +
                                 std::to_string(utime) + " " + std::to_string(stime) +
                                 " 0 0 20 0 1 0\n");
        // The second statm field is the resident page count, which the reading turns into bytes by
        // multiplying it by the page size.
        write(dir + "/statm", "1000 " + std::to_string(resident_pages) + " 10 1 0 50 0\n");
    }
    nlohmann::json maquina(const SystemReader& system) {
        return nlohmann::json::parse(maquina_reply(system));
    }
};

TEST_F(FakeMachine, MachineFactsFromStartUp) {
    // The first brand's surrounding spaces must be trimmed. Four logical processors sit on two
    // distinct (physical id, core id) pairs, which gives 2 cores and 4 threads.
    cpus({{0, 0, "  Intel(R) Core(TM) i7 ", "2900.000"},
          {0, 1, "Intel(R) Core(TM) i7", "2900.000"},
          {0, 0, "Intel(R) Core(TM) i7", "2900.000"},
          {0, 1, "Intel(R) Core(TM) i7", "2900.000"}});
    // 16314204 kB × 1024 = 16705744896 bytes.
    write("proc/meminfo", "MemTotal:       16314204 kB\nMemFree:  1 kB\n");
    stat(100, 900);
    auto system = make_system_reader(paths);
    std::string text = maquina_reply(system);
    EXPECT_EQ(text,
              "{\"cpu\":\"Intel(R) Core(TM) i7\",\"nucleos\":2,\"threads\":4,\"ghz\":2.9,"
              "\"ram_total\":16705744896}");
}

TEST_F(FakeMachine, RatedClockFromCpufreqWins) {
    cpus({{0, 0, "X", "800.000"}});
    // The value is in kHz: 3600000 kHz is 3.6 GHz, which is taken over cpuinfo's 800 MHz.
    write("sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "3600000\n");
    auto system = make_system_reader(paths);
    EXPECT_EQ(maquina(system)["ghz"], 3.6);
}

TEST_F(FakeMachine, SysfsTopologyCountsCores) {
    // Both processors claim core 0 in cpuinfo, but sysfs gives core ids 0 and 1, and 2 cores is
    // expected.
    cpus({{0, 0, "X", "1"}, {0, 0, "X", "1"}});
    for (int i = 0; i < 2; ++i) {
        auto dir = "sys/devices/system/cpu/cpu" + std::to_string(i) + "/topology/";
        write(dir + "physical_package_id", "0\n");
        write(dir + "core_id", std::to_string(i) + "\n");
    }
    EXPECT_EQ(maquina(make_system_reader(paths))["nucleos"], 2);
}

TEST_F(FakeMachine, NoProcessorsAndUnknownCores) {
    // Without physical or core ids the core count is unknown and is reported as null, while the
    // one processor line still counts as a thread.
    write("proc/cpuinfo", "processor : 0\nvendor : x\n\n");
    auto with_unknown_cores = maquina(make_system_reader(paths));
    EXPECT_TRUE(with_unknown_cores["nucleos"].is_null());
    EXPECT_EQ(with_unknown_cores["threads"], 1);
    EXPECT_EQ(with_unknown_cores["cpu"], "");

    // With no cpuinfo and no meminfo, every fact reads as zero or empty.
    fs::remove(root / "proc/cpuinfo");
    EXPECT_EQ(maquina_reply(make_system_reader(paths)),
              "{\"cpu\":\"\",\"nucleos\":null,\"threads\":0,\"ghz\":0.0,\"ram_total\":0}");
}

TEST_F(FakeMachine, ReadingMeasuresSincePreviousCall) {
    cpus({{0, 0, "X", "1"},
          {0, 1, "X", "1"},
          {0, 2, "X", "1"},
          {0, 3, "X", "1"},
          {0, 4, "X", "1"},
          {0, 5, "X", "1"},
          {0, 6, "X", "1"},
          {0, 7, "X", "1"}});
    write("proc/meminfo", "MemTotal: 1000 kB\n");
    // The reader is made while the counters are zero, so the first reading gives 200 busy out of
    // 800 jiffies, which is 25 %.
    stat(0, 0);
    auto system = make_system_reader(paths);
    system.own_pid = 4242;
    process(4242, 10, 10, 3);
    long page = sysconf(_SC_PAGESIZE);

    // First reading: the process's first sample reports no use yet.
    stat(200, 600);
    auto first = nlohmann::json::parse(leitura_sistema_reply(system));
    EXPECT_EQ(first["cpu_total"], 25.0);
    EXPECT_EQ(first["cpu_proc"], 0.0);
    EXPECT_EQ(first["mem_proc"], 3 * page);
    // 1000 kB × 1024 = 1024000 bytes.
    EXPECT_EQ(first["mem_total"], 1024000);

    // 800 machine jiffies over 8 processors = 100 ticks of wall time; the process used
    // 200 ticks: two processors busy = 200 % of one = 25 % of the machine.
    stat(200 + 400, 600 + 400);
    process(4242, 110, 110, 5);
    auto second = nlohmann::json::parse(leitura_sistema_reply(system));
    EXPECT_EQ(second["cpu_total"], 50.0);
    EXPECT_EQ(second["cpu_proc"], 25.0);
    EXPECT_EQ(second["mem_proc"], 5 * page);

    // More than every processor busy (a clock glitch) is capped at 100.
    stat(200 + 400 + 8, 1000);
    process(4242, 10000, 110, 5);
    EXPECT_EQ(nlohmann::json::parse(leitura_sistema_reply(system))["cpu_proc"], 100.0);
}

TEST_F(FakeMachine, ProcessGoneOrUnknownReadsZero) {
    cpus({{0, 0, "X", "1"}});
    stat(1, 1);
    auto system = make_system_reader(paths);
    // No files exist for pid 77, so the process reads as zero.
    system.own_pid = 77;
    auto reading = nlohmann::json::parse(leitura_sistema_reply(system));
    EXPECT_EQ(reading["cpu_proc"], 0.0);
    EXPECT_EQ(reading["mem_proc"], 0);
    system.own_pid.reset();
    EXPECT_EQ(nlohmann::json::parse(leitura_sistema_reply(system))["mem_proc"], 0);
}

TEST(SystemReader, ReadsThisMachine) {
    auto system = make_system_reader();
    ASSERT_TRUE(system.own_pid);
    auto machine = nlohmann::json::parse(maquina_reply(system));
    EXPECT_GT(machine["threads"].get<u64>(), 0u);
    EXPECT_GT(machine["ram_total"].get<u64>(), 0u);
    auto reading = nlohmann::json::parse(leitura_sistema_reply(system));
    EXPECT_GT(reading["mem_proc"].get<u64>(), 0u);
    EXPECT_EQ(reading["mem_total"], machine["ram_total"]);
}

TEST(JsonFloats, ShortestForTheirWidth) {
    // Each float prints as its shortest round-tripping decimal, whole numbers keep ".0", and NaN
    // and infinity become null because JSON has no such numbers.
    EXPECT_EQ(json_f32(25.3f), "25.3");
    EXPECT_EQ(json_f32(100.0f), "100.0");
    EXPECT_EQ(json_f64(2.9), "2.9");
    EXPECT_EQ(json_f32(std::numeric_limits<float>::quiet_NaN()), "null");
    EXPECT_EQ(json_f64(std::numeric_limits<double>::infinity()), "null");
}

}  // namespace
}  // namespace korvex
