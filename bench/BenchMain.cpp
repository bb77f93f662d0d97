#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

// Benchmarks run real generations and exports: give them a home of their own
// so nothing lands in the user's documents or settings.
int main (int argc, char** argv)
{
    char pattern[] = "/tmp/cantabel-bench-home-XXXXXX";
    const char* home = ::mkdtemp (pattern);
    if (home != nullptr)
    {
        const std::string root (home);
        ::setenv ("HOME", root.c_str(), 1);
        ::setenv ("XDG_CONFIG_HOME", (root + "/.config").c_str(), 1);
        ::setenv ("XDG_DATA_HOME", (root + "/.local/share").c_str(), 1);
        ::unsetenv ("XDG_DOCUMENTS_DIR");
    }

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    if (home != nullptr)
    {
        std::error_code ignored;
        std::filesystem::remove_all (home, ignored);
    }
    return 0;
}
