// GetLine reads one byte per BFile::Read; BFile's buffer is what keeps that cheap.
// Also the cost of loading a full settings file, which the program does at every
// start and every save.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>

#include <Entry.h>
#include <Pref_Saver.h>
#include <Settings.h>

#include "TempHome.h"

namespace {

TempHome* sHome = nullptr;

std::string BigFile()
{
	static std::string path;
	if (path.empty()) {
		path = sHome->Path() + "/big.py";
		WriteFileBytes(path, std::string(10 * 1024 * 1024, 'x'));  // 10 MB, no '\n'
	}
	return path;
}

void MakePrefs()
{
	static bool made = false;
	if (made)
		return;
	Settings s;
	DefaultSettings(&s);
	SaveSettings(s);  // the fourteen keys
	Pref_Saver store(SETTINGS_FILE_NAME, SETTINGS_CAPACITY);
	for (int i = 0; i < 6; i++)
		store.AddField(("extra " + std::to_string(i)).c_str(), "some value");
	store.SaveFile();
	made = true;
}

void BM_GetLineWholeLine10MB(benchmark::State& state)
{
	BEntry entry(BigFile().c_str());
	std::string line;
	for (auto _ : state) {
		Pref_Saver::GetLine(&entry, 0, &line);
		benchmark::DoNotOptimize(line.data());
	}
	state.SetBytesProcessed(state.iterations() * (int64_t)line.size());
}
BENCHMARK(BM_GetLineWholeLine10MB)->Unit(benchmark::kMillisecond);

void BM_GetLineLine1Of10MB(benchmark::State& state)
{
	// Asking for a line that is not there reads the whole file too.
	BEntry entry(BigFile().c_str());
	char buffer[128];
	for (auto _ : state) {
		Pref_Saver::GetLine(&entry, 1, buffer, sizeof buffer);
		benchmark::DoNotOptimize(buffer);
	}
	state.SetBytesProcessed(state.iterations() * 10 * 1024 * 1024);
}
BENCHMARK(BM_GetLineLine1Of10MB)->Unit(benchmark::kMillisecond);

void BM_LoadPrefs20Entries(benchmark::State& state)
{
	MakePrefs();
	for (auto _ : state) {
		Pref_Saver store(SETTINGS_FILE_NAME, SETTINGS_CAPACITY);
		benchmark::DoNotOptimize(store.Count());
	}
}
BENCHMARK(BM_LoadPrefs20Entries)->Unit(benchmark::kMicrosecond);

void BM_LoadSettings(benchmark::State& state)
{
	MakePrefs();
	Settings s;
	for (auto _ : state) {
		LoadSettings(&s);
		benchmark::DoNotOptimize(s.run_key);
	}
}
BENCHMARK(BM_LoadSettings)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
	// Every store goes to a throw-away HOME, never the user's own settings.
	TempHome home;
	sHome = &home;
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 1;
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}
