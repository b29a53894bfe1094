#pragma once
// GLSL of the OpenGL device: the fixed-function vertex stage (transforms,
// vertex blending, lighting with the classic point/spot/directional formulas)
// and the texture stage with alpha test, shared by the fixed pipeline and by
// translated vertex shaders.
//
// The state that shapes the code (vertex format, blending, lighting on or
// off, the texture stage's operations, the alpha test function) is not read
// from uniforms: the device compiles one variant per combination in use and
// prepends constants of those names, so the compiler drops every branch the
// variant does not take. A plain textured sprite thus runs texture × diffuse.

namespace platform::gfx::gl {

constexpr int kMaxLights = 8;

constexpr const char* kFixedVertexHead = "#version 330\n";
// Constants prepended: u_blendCount (matrices blended, 1 to 4), u_indexed
// (matrices chosen by the vertex's bone indices), u_weightCount (weights the
// vertex carries), u_pretransformed, u_hasNormal, u_hasDiffuse, u_hasSpecular,
// u_hasTex, u_lighting.
constexpr const char* kFixedVertexShader = R"GLSL(
layout(location = 0) in vec4 a_position;
layout(location = 1) in vec4 a_weights;
layout(location = 2) in vec4 a_indices;
layout(location = 3) in vec3 a_normal;
layout(location = 4) in vec4 a_diffuse;
layout(location = 5) in vec4 a_specular;
layout(location = 6) in vec4 a_tex0;

uniform mat4 u_world[256];
uniform mat4 u_view;
uniform mat4 u_proj;
uniform mat4 u_worldViewProj;  // world 0, view and projection in one
uniform vec2 u_viewport;
uniform vec2 u_pixelOffset;

uniform vec4 u_globalAmbient;
uniform vec4 u_matDiffuse;
uniform vec4 u_matAmbient;
uniform vec4 u_matSpecular;
uniform vec4 u_matEmissive;
uniform float u_matPower;
uniform int u_diffuseSrc;   // 0 material, 1 vertex diffuse, 2 vertex specular
uniform int u_ambientSrc;
uniform int u_specularSrc;
uniform int u_emissiveSrc;
uniform bool u_normalize;
uniform bool u_localViewer;
uniform bool u_specularEnable;
uniform int u_lightCount;
uniform int u_lightType[8];
uniform vec4 u_lightDiffuse[8];
uniform vec4 u_lightSpecular[8];
uniform vec4 u_lightAmbient[8];
uniform vec3 u_lightPos[8];   // view space
uniform vec3 u_lightDir[8];   // view space, normalised
uniform vec4 u_lightAtt[8];   // attenuation 0, 1, 2 and range
uniform vec3 u_lightSpot[8];  // cos(theta / 2), cos(phi / 2), falloff

out vec4 v_diffuse;
out vec4 v_specular;
out vec2 v_uv;

vec4 pick(int src, vec4 material, vec4 dif, vec4 spec) {
    if (src == 1 && u_hasDiffuse) return dif;
    if (src == 2 && u_hasSpecular) return spec;
    return material;
}

void main() {
    vec4 dif = u_hasDiffuse ? a_diffuse : vec4(1.0);
    vec4 spec = u_hasSpecular ? a_specular : vec4(0.0);
    v_uv = u_hasTex ? a_tex0.xy : vec2(0.0);

    if (u_pretransformed) {
        float w = a_position.w != 0.0 ? 1.0 / a_position.w : 1.0;
        // Rows are stored top first (see below), so y grows with the row.
        vec2 ndc = vec2(a_position.x / u_viewport.x * 2.0 - 1.0, a_position.y / u_viewport.y * 2.0 - 1.0);
        gl_Position = vec4(ndc + u_pixelOffset, a_position.z * 2.0 - 1.0, 1.0) * w;
        v_diffuse = dif;
        v_specular = spec;
        return;
    }

    vec3 pos = vec3(0.0);
    vec3 nrm = vec3(0.0);
    if (u_blendCount == 1 && !u_indexed && !u_lighting) {
        // One matrix and no lighting: the view-space position is not needed,
        // and the three matrices are one, multiplied once per draw.
        gl_Position = u_worldViewProj * vec4(a_position.xyz, 1.0);
    } else {
        float used = 0.0;
        for (int k = 0; k < u_blendCount; ++k) {
            float w;
            if (k == u_blendCount - 1) {
                w = 1.0 - used;
            } else {
                w = k < u_weightCount ? a_weights[k] : 0.0;
                used += w;
            }
            int m = u_indexed ? int(a_indices[k] + 0.5) : k;
            mat4 wv = u_view * u_world[m];
            pos += w * (wv * vec4(a_position.xyz, 1.0)).xyz;
            if (u_hasNormal) nrm += w * (transpose(inverse(mat3(wv))) * a_normal);
        }
        gl_Position = u_proj * vec4(pos, 1.0);
    }
    gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;  // depth 0..w to -w..w
    // The back buffer holds the top row first (the window's, through an
    // upper-left clip origin): with y mirrored, GL's edge rule and winding
    // match those of a y-down screen. Pixel centres then sit on whole
    // coordinates.
    gl_Position.y = -gl_Position.y;
    gl_Position.xy += u_pixelOffset * gl_Position.w;

    if (!u_lighting) {
        v_diffuse = dif;
        v_specular = spec;
        return;
    }
    if (u_normalize && u_hasNormal) nrm = normalize(nrm);
    vec4 cd = pick(u_diffuseSrc, u_matDiffuse, dif, spec);
    vec4 ca = pick(u_ambientSrc, u_matAmbient, dif, spec);
    vec4 cs = pick(u_specularSrc, u_matSpecular, dif, spec);
    vec4 ce = pick(u_emissiveSrc, u_matEmissive, dif, spec);
    vec3 ambient = u_globalAmbient.rgb;
    vec3 diffuse = vec3(0.0);
    vec3 specular = vec3(0.0);
    vec3 toEye = u_localViewer ? normalize(-pos) : vec3(0.0, 0.0, -1.0);
    for (int i = 0; i < u_lightCount; ++i) {
        vec3 l;
        float atten = 1.0;
        float spot = 1.0;
        if (u_lightType[i] == 3) {
            l = -u_lightDir[i];
        } else {
            vec3 d = u_lightPos[i] - pos;
            float dist = length(d);
            if (dist > u_lightAtt[i].w) continue;  // out of range: no contribution at all
            l = dist > 0.0 ? d / dist : vec3(0.0, 0.0, -1.0);
            float denom = u_lightAtt[i].x + u_lightAtt[i].y * dist + u_lightAtt[i].z * dist * dist;
            atten = denom > 0.0 ? 1.0 / denom : 1.0;
            if (u_lightType[i] == 2) {
                float rho = dot(-l, u_lightDir[i]);
                float cosTheta = u_lightSpot[i].x;
                float cosPhi = u_lightSpot[i].y;
                if (rho <= cosPhi) {
                    spot = 0.0;
                } else if (rho <= cosTheta) {
                    float f = (rho - cosPhi) / max(cosTheta - cosPhi, 1e-6);
                    spot = u_lightSpot[i].z == 1.0 ? f : pow(f, u_lightSpot[i].z);
                }
            }
        }
        float k = atten * spot;
        ambient += u_lightAmbient[i].rgb * k;
        float ndl = u_hasNormal ? max(dot(nrm, l), 0.0) : 0.0;
        diffuse += u_lightDiffuse[i].rgb * ndl * k;
        if (u_specularEnable && ndl > 0.0) {
            vec3 h = normalize(toEye + l);
            specular += u_lightSpecular[i].rgb * pow(max(dot(nrm, h), 0.0), u_matPower) * k;
        }
    }
    v_diffuse = clamp(vec4(ce.rgb + ca.rgb * ambient + cd.rgb * diffuse, cd.a), 0.0, 1.0);
    v_specular = u_specularEnable ? clamp(vec4(cs.rgb * specular, 0.0), 0.0, 1.0) : vec4(0.0);
}
)GLSL";

// The texture stage and alpha test; the version line and the names of the
// inputs come from the two fragment shaders below. Constants prepended:
// u_hasTexture, u_colorOp, u_colorArg1, u_colorArg2, u_alphaOp, u_alphaArg1,
// u_alphaArg2, u_specularAdd, u_alphaTest, u_alphaFunc and u_modulate (the
// stage multiplies texture and diffuse in colour and alpha, nothing more).
constexpr const char* kStageFunctions = R"GLSL(
uniform sampler2D u_tex;
uniform vec4 u_tfactor;
uniform int u_alphaRef;

vec4 stageArg(int a, vec4 diffuse, vec4 specular, vec4 tex) {
    int sel = a - (a / 16) * 16;
    vec4 v = diffuse;  // diffuse, or current on the first stage
    if (sel == 2) v = tex;
    else if (sel == 3) v = u_tfactor;
    else if (sel == 4) v = specular;
    int mods = a / 16;
    if (mods - (mods / 4) * 4 >= 2) v = vec4(v.a);  // alpha replicate
    if (mods - (mods / 2) * 2 == 1) v = vec4(1.0) - v;  // complement
    return v;
}

vec4 stageOp(int op, vec4 a1, vec4 a2) {
    if (op == 2) return a1;
    if (op == 3) return a2;
    if (op == 4) return a1 * a2;
    if (op == 5) return 2.0 * a1 * a2;
    if (op == 6) return 4.0 * a1 * a2;
    if (op == 7) return a1 + a2;
    if (op == 8) return a1 + a2 - vec4(0.5);
    if (op == 10) return a1 - a2;
    return a1;
}

bool alphaPasses(float alpha) {
    int a = int(clamp(alpha, 0.0, 1.0) * 255.0 + 0.5);
    if (u_alphaFunc == 1) return false;
    if (u_alphaFunc == 2) return a < u_alphaRef;
    if (u_alphaFunc == 3) return a == u_alphaRef;
    if (u_alphaFunc == 4) return a <= u_alphaRef;
    if (u_alphaFunc == 5) return a > u_alphaRef;
    if (u_alphaFunc == 6) return a != u_alphaRef;
    if (u_alphaFunc == 7) return a >= u_alphaRef;
    return true;
}

vec4 shade(vec4 diffuse, vec4 specular, vec2 uv) {
    vec4 tex = u_hasTexture ? TEX2D(u_tex, uv) : vec4(1.0);
    if (u_modulate) return tex * diffuse;  // both within 0..1: nothing to clamp
    if (u_colorOp == 1) return diffuse;  // stage off: the diffuse colour passes
    vec3 rgb = clamp(stageOp(u_colorOp, stageArg(u_colorArg1, diffuse, specular, tex),
                             stageArg(u_colorArg2, diffuse, specular, tex)).rgb, 0.0, 1.0);
    float a = diffuse.a;
    if (u_alphaOp != 1)
        a = clamp(stageOp(u_alphaOp, stageArg(u_alphaArg1, diffuse, specular, tex),
                          stageArg(u_alphaArg2, diffuse, specular, tex)).a, 0.0, 1.0);
    if (u_specularAdd) rgb = clamp(rgb + specular.rgb, 0.0, 1.0);
    return vec4(rgb, a);
}
)GLSL";

constexpr const char* kFixedFragmentHead = "#version 330\n#define TEX2D texture\n";
constexpr const char* kFixedFragmentMain = R"GLSL(
in vec4 v_diffuse;
in vec4 v_specular;
in vec2 v_uv;
out vec4 fragColor;
void main() {
    vec4 c = shade(v_diffuse, v_specular, v_uv);
    if (u_alphaTest && !alphaPasses(c.a)) discard;
    fragColor = c;
}
)GLSL";

// Paired with translated vertex shaders, which write the classic outputs.
constexpr const char* kShaderFragmentHead = "#version 120\n#define TEX2D texture2D\n";
constexpr const char* kShaderFragmentMain = R"GLSL(
void main() {
    vec4 c = shade(gl_Color, gl_SecondaryColor, gl_TexCoord[0].xy);
    if (u_alphaTest && !alphaPasses(c.a)) discard;
    gl_FragColor = c;
}
)GLSL";

// Appended to a translated vertex shader whose main was renamed: mirrors y
// and moves pixel centres as the fixed stage does.
constexpr const char* kShaderVertexTail = R"GLSL(
uniform vec2 u_pixelOffset;
void main() {
    qv_translated_main();
    gl_Position.y = -gl_Position.y;
    gl_Position.xy += u_pixelOffset * gl_Position.w;
}
)GLSL";

}  // namespace platform::gfx::gl
