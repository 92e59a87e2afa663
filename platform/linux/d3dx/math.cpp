// D3DX matrix and vector helpers by their published definitions, in 32-bit float arithmetic.
#include <cmath>

#include "platform/linux/d3dx9_functions.h"

D3DXMATRIX* WINAPI D3DXMatrixIdentity(D3DXMATRIX* out) {
    *out = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return out;
}

// Vectors are rows multiplied from the left, as in D3DXVec3TransformCoord, so the product applies
// m1 first and then m2.
D3DXMATRIX* WINAPI D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* m1, const D3DXMATRIX* m2) {
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = m1->m[i][0] * m2->m[0][j] + m1->m[i][1] * m2->m[1][j] + m1->m[i][2] * m2->m[2][j] +
                        m1->m[i][3] * m2->m[3][j];
    *out = r;  // out may alias either input
    return out;
}

// Maps view depth zn to 0 and zf to 1 after the division by w, which is the view depth itself.
// With zn 1 and zf 101, q is 1.01: depth 1 gives 0, and depth 101 gives 101 / 101. zn and zf must
// differ and aspect must not be zero, as both end up in a divisor.
D3DXMATRIX* WINAPI D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, FLOAT fovy, FLOAT aspect, FLOAT zn, FLOAT zf) {
    const FLOAT yScale = 1.0f / std::tan(fovy / 2.0f);
    const FLOAT xScale = yScale / aspect;
    const FLOAT q = zf / (zf - zn);
    *out = D3DXMATRIX(xScale, 0, 0, 0, 0, yScale, 0, 0, 0, 0, q, 1, 0, 0, -zn * q, 0);
    return out;
}

// The axis need not be of unit length. A quarter turn about +z takes +x to +y. A zero axis leaves
// only cos(angle) on the upper diagonal, which is no rotation.
D3DXMATRIX* WINAPI D3DXMatrixRotationAxis(D3DXMATRIX* out, const D3DXVECTOR3* axis, FLOAT angle) {
    D3DXVECTOR3 v;
    D3DXVec3Normalize(&v, axis);
    const FLOAT s = std::sin(angle);
    const FLOAT c = std::cos(angle);
    const FLOAT t = 1.0f - c;
    *out = D3DXMATRIX(t * v.x * v.x + c, t * v.x * v.y + s * v.z, t * v.x * v.z - s * v.y, 0, t * v.x * v.y - s * v.z,
                      t * v.y * v.y + c, t * v.y * v.z + s * v.x, 0, t * v.x * v.z + s * v.y, t * v.y * v.z - s * v.x,
                      t * v.z * v.z + c, 0, 0, 0, 0, 1);
    return out;
}

// Takes v as a point with w = 1 and divides by the resulting w, so projections work too. All four
// sums are finished before out is written, so out may be v.
D3DXVECTOR3* WINAPI D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
    const FLOAT x = v->x * m->_11 + v->y * m->_21 + v->z * m->_31 + m->_41;
    const FLOAT y = v->x * m->_12 + v->y * m->_22 + v->z * m->_32 + m->_42;
    const FLOAT z = v->x * m->_13 + v->y * m->_23 + v->z * m->_33 + m->_43;
    const FLOAT w = v->x * m->_14 + v->y * m->_24 + v->z * m->_34 + m->_44;
    *out = D3DXVECTOR3(x / w, y / w, z / w);
    return out;
}

FLOAT WINAPI D3DXVec3Length(const D3DXVECTOR3* v) { return std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z); }

D3DXVECTOR3* WINAPI D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v) {
    const FLOAT length = D3DXVec3Length(v);
    // A zero vector stays zero rather than turning into NaNs.
    if (length == 0.0f) {
        *out = D3DXVECTOR3(0, 0, 0);
    } else {
        *out = D3DXVECTOR3(v->x / length, v->y / length, v->z / length);
    }
    return out;
}
