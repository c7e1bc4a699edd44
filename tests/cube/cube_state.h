// Restores the cube's globals around each test, since the program keeps its
// whole model in them.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "model.h"

class CubeState : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memcpy(savedVertices, vertices, sizeof vertices);
        savedVx = velocityX;
        savedVy = velocityY;
    }
    void TearDown() override
    {
        std::memcpy(vertices, savedVertices, sizeof vertices);
        velocityX = savedVx;
        velocityY = savedVy;
    }

private:
    Point3D savedVertices[8];
    float savedVx, savedVy;
};
