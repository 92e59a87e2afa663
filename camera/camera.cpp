#include "camera/camera.h"

Camera::Camera() { Reset(); }

void Camera::Reset() {
    position = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    right = D3DXVECTOR3(1.0f, 0.0f, 0.0f);
    up = D3DXVECTOR3(0.0f, 1.0f, 0.0f);
    look = D3DXVECTOR3(0.0f, 0.0f, 1.0f);
}

void Camera::SetPosition(const D3DXVECTOR3& newPosition) {
    position.x = newPosition.x;
    position.y = newPosition.y;
    position.z = newPosition.z;
}

D3DXVECTOR3 Camera::GetPosition() const { return position; }

// Moves use the axes as they stand; any drift is removed only by ComputeViewMatrix.
void Camera::MoveAlongLook(float distance) { position += look * distance; }

void Camera::MoveAlongRight(float distance) { position += right * distance; }

void Camera::MoveAlongUp(float distance) { position += up * distance; }

namespace {

// The new components all come from the old vector, whatever the library does with aliased arguments.
void Turn(D3DXVECTOR3& axis, const D3DXMATRIX& rotation) {
    D3DXVECTOR3 turned;
    D3DXVec3TransformCoord(&turned, &axis, &rotation);
    axis = turned;
}

}  // namespace

// Each turn builds its matrix once from the axis as it was before the call; the axis itself stays.
void Camera::Pitch(float angle) {
    D3DXMATRIX rotation;
    D3DXMatrixRotationAxis(&rotation, &right, angle);
    Turn(up, rotation);
    Turn(look, rotation);
}

void Camera::Yaw(float angle) {
    D3DXMATRIX rotation;
    D3DXMatrixRotationAxis(&rotation, &up, angle);
    Turn(right, rotation);
    Turn(look, rotation);
}

void Camera::Roll(float angle) {
    D3DXMATRIX rotation;
    D3DXMatrixRotationAxis(&rotation, &look, angle);
    Turn(right, rotation);
    Turn(up, rotation);
}

D3DXMATRIX& Camera::ComputeViewMatrix(D3DXMATRIX& view) {
    // look keeps its direction; up and right are rebuilt around it.
    D3DXVec3Normalize(&look, &look);
    D3DXVec3Cross(&up, &look, &right);
    D3DXVec3Normalize(&up, &up);
    D3DXVec3Cross(&right, &up, &look);
    D3DXVec3Normalize(&right, &right);

    view._11 = right.x;
    view._12 = up.x;
    view._13 = look.x;
    view._14 = 0.0f;
    view._21 = right.y;
    view._22 = up.y;
    view._23 = look.y;
    view._24 = 0.0f;
    view._31 = right.z;
    view._32 = up.z;
    view._33 = look.z;
    view._34 = 0.0f;
    view._41 = -D3DXVec3Dot(&right, &position);
    view._42 = -D3DXVec3Dot(&up, &position);
    view._43 = -D3DXVec3Dot(&look, &position);
    view._44 = 1.0f;
    return view;
}
