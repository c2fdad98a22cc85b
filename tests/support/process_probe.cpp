// A child process for the spawning tests. Each argument is an instruction:
//   out:TEXT / err:TEXT   write TEXT and a line feed to stdout / stderr
//   args                  write every argument on its own line to stdout
//   cwd                   write the working folder to stdout
//   env:NAME              write NAME's value (or "<unset>") to stdout
//   stdin                 copy standard input to stdout
//   sleep:MS              sleep
//   exit:N                exit with N
//   signal:N              raise signal N
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string instruction = argv[i];
    const auto value = instruction.substr(instruction.find(':') + 1);
    if (instruction.starts_with("out:")) {
      std::cout << value << '\n' << std::flush;
    } else if (instruction.starts_with("err:")) {
      std::cerr << value << '\n' << std::flush;
    } else if (instruction == "args") {
      for (int k = 0; k < argc; ++k)
        std::cout << argv[k] << '\n';
      std::cout << std::flush;
    } else if (instruction == "cwd") {
      std::cout << std::filesystem::current_path().string() << '\n' << std::flush;
    } else if (instruction.starts_with("env:")) {
      const char* found = std::getenv(value.c_str());
      std::cout << (found ? found : "<unset>") << '\n' << std::flush;
    } else if (instruction == "stdin") {
      for (std::string line; std::getline(std::cin, line);)
        std::cout << line << '\n';
      std::cout << std::flush;
    } else if (instruction.starts_with("sleep:")) {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(value)));
    } else if (instruction.starts_with("exit:")) {
      return std::stoi(value);
    } else if (instruction.starts_with("signal:")) {
      ::raise(std::stoi(value));
    }
  }
  return 0;
}
