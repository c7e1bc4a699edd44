#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cube_state.h"
#include "frame.h"
#include "model.h"
#include "trace.h"

namespace {

std::vector<std::string> frame_lines()
{
    char buffer[kMaxFrameBytes];
    const std::string text(buffer, format_frame(vertices, buffer));
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "every line ends in a newline";
    return lines;
}

using Trace = CubeState;

TEST_F(Trace, FirstFramePrintsTheBouncedCorners)
{
    move_cube(0);
    const std::vector<std::string> expected = {
        "Drawing front edge from -0.950000,-0.950000 to 0.950000,-1.050000",
        "Drawing back edge from -0.950000,-0.950000 to 0.950000,-1.050000",
        "Connecting front to back edge -0.950000,-0.950000 to -0.950000,-0.950000",
        "Drawing front edge from 0.950000,-1.050000 to 0.950000,1.050000",
        "Drawing back edge from 0.950000,-1.050000 to 0.950000,1.050000",
        "Connecting front to back edge 0.950000,-1.050000 to 0.950000,-1.050000",
        "Drawing front edge from 0.950000,1.050000 to -1.050000,1.050000",
        "Drawing back edge from 0.950000,1.050000 to -1.050000,1.050000",
        "Connecting front to back edge 0.950000,1.050000 to 0.950000,1.050000",
        "Drawing front edge from -1.050000,1.050000 to -0.950000,-0.950000",
        "Drawing back edge from -1.050000,1.050000 to -0.950000,-0.950000",
        "Connecting front to back edge -1.050000,1.050000 to -1.050000,1.050000",
    };
    EXPECT_EQ(frame_lines(), expected);
    // Four reversals each: both velocities end the frame positive.
    EXPECT_EQ(velocityX, 0.05f);
    EXPECT_EQ(velocityY, 0.05f);
}

TEST_F(Trace, LaterFramesTurnByTheRunningAngle)
{
    float angle = 0;
    move_cube(angle);
    angle += rotationSpeed;
    move_cube(angle);
    std::vector<std::string> lines = frame_lines();
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[0], "Drawing front edge from -0.879821,-0.879821 to 0.919819,-1.079781");
    EXPECT_EQ(lines[1], "Drawing back edge from -0.919819,-0.919819 to 0.879821,-1.119779");
    EXPECT_EQ(lines[2], "Connecting front to back edge -0.879821,-0.879821 to -0.919819,-0.919819");

    angle += rotationSpeed;
    EXPECT_EQ(angle, 0.04f);
    move_cube(angle);
    lines = frame_lines();
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[0], "Drawing front edge from -0.788456,-0.788456 to 0.908385,-1.089616");
}

}  // namespace
