#include "quillon_run.hpp"

#include <cstdlib>

namespace quillon::e2e {

test::ChildOptions Tool(std::vector<std::string> argv, std::vector<std::string> env) {
  test::ChildOptions o;
  o.argv = std::move(argv);
  o.search_path = true;
  o.env = std::move(env);
  return o;
}

test::WaitOptions Describing(std::function<std::string()> describe,
                             std::chrono::milliseconds poll) {
  test::WaitOptions o = test::WaitOptions::Every(poll);
  o.describe = std::move(describe);
  return o;
}

std::unique_ptr<test::Child> StartQuillon(const test::ScratchPackage& package, QuillonRun run) {
  test::ChildOptions o;
  o.argv = run.terminal;
  o.argv.push_back(run.binary);
  o.argv.insert(o.argv.end(), run.args.begin(), run.args.end());
  o.search_path = !run.terminal.empty();
  o.cwd = package.path();
  if (!run.display.empty()) o.env.push_back("DISPLAY=" + run.display);
  // SDL's system libraries leak a little at exit in code SDL has unloaded by
  // then, where no suppression can name it; the sanitizers still check every
  // access.
  const char* asan = std::getenv("ASAN_OPTIONS");
  o.env.push_back("ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":detect_leaks=0");
  o.env.insert(o.env.end(), run.env.begin(), run.env.end());
  return std::make_unique<test::Child>(std::move(o));
}

}  // namespace quillon::e2e
