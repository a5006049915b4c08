// Entry point of the shell's non-widget tests. With "--hold-lock DIR" the program instead
// plays a running copy of the viewer: it takes the single-instance lock in DIR, prints
// "held" and keeps the lock until its standard input closes or it is killed.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "platform/single_instance.h"

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--hold-lock") == 0) {
        kestro::SingleInstance instance(QString::fromLocal8Bit(argv[2]));
        std::cout << (instance.Acquire() == kestro::SingleInstance::Result::Held &&
                              instance.IsHeld()
                          ? "held"
                          : "refused")
                  << std::endl;
        std::string line;
        while (std::getline(std::cin, line)) {
        }
        return 0;
    }
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
