// The free camera: a position and three orthonormal axes, moved along and turned about its own axes.
#pragma once

#include "platform/d3dx9_api.h"

class Camera {
public:
    Camera();

    void Reset();
    void SetPosition(const D3DXVECTOR3& newPosition);
    D3DXVECTOR3 GetPosition() const;

    void MoveAlongLook(float distance);
    void MoveAlongRight(float distance);
    void MoveAlongUp(float distance);

    void Pitch(float angle);  // about right
    void Yaw(float angle);    // about up
    void Roll(float angle);   // about look

    // Re-orthonormalises the axes around look (the camera changes) and fills the view matrix.
    D3DXMATRIX& ComputeViewMatrix(D3DXMATRIX& view);

    D3DXVECTOR3 position;
    D3DXVECTOR3 right;
    D3DXVECTOR3 up;
    D3DXVECTOR3 look;
};
