#pragma once
// Spherical world projections with straight parallels (PROJ's putp2 to
// putp6p, weren, mbt_fpq, mbtfpp, mbt_fps, kav5, qua_aut, mbt_s, fouc,
// urmfps, wag1, wag2, wag3, wink1, boggs, collg, crast, fahey, fouc_s,
// hatano, nell, nell_h and goode). Each keeps its class constants; every
// one but Boggs has an inverse.
#include <memory>
#include <string>

#include "crs/crs_proj_formula.h"

// Forward declarations are enough for the unique_ptr members of the Goode class, provided its
// destructor is defined in the source file.
class TGIS_CSProjSinusoidal;
class TGIS_CSProjMollweide;

class TGIS_CSProjPutninsP2 : public TGIS_CSProjFormula {
public:
    TGIS_CSProjPutninsP2(int code, std::string name);

protected:
    void Forward() override;
    void Inverse() override;
};

class TGIS_CSProjPutninsP3 : public TGIS_CSProjFormula {
public:
    TGIS_CSProjPutninsP3(int code, std::string name);

protected:
    void Forward() override;
    void Inverse() override;
    // Weight of φ² in the x factor 1 − a_·φ². At φ = π/2 this value brings the factor to about 0,
    // so the poles are points; the derived class's 0.2026 leaves 0.5, a pole line half the
    // equator.
    double a_ = 0.4052847344;
};

class TGIS_CSProjPutninsP3p : public TGIS_CSProjPutninsP3 {
public:
    TGIS_CSProjPutninsP3p(int code, std::string name);
};

class TGIS_CSProjPutninsP4p : public TGIS_CSProjFormula {
public:
    TGIS_CSProjPutninsP4p(int code, std::string name);

protected:
    void Forward() override;
    void Inverse() override;
    // Scales of x and y. The auxiliary angle does not depend on them, so a variant may replace
    // both without touching the formulas.
    double cx_ = 0.874038744, cy_ = 3.883251825;
};

class TGIS_CSProjWerenskiold_I : public TGIS_CSProjPutninsP4p {
public:
    TGIS_CSProjWerenskiold_I(int code, std::string name);
};

class TGIS_CSProjPutninsP5 : public TGIS_CSProjFormula {
public:
    TGIS_CSProjPutninsP5(int code, std::string name);

protected:
    void Forward() override;
    void Inverse() override;
    // Used as a_ − b_·√(1 + 1.2158542·φ²). The root is 1 on the equator and 2 at the pole, so 2
    // and 1 give factors 1 and 0, a pointed pole, while 1.5 and 0.5 give 1 and 0.5. a_ − b_ has to
    // stay 1 to keep the equator's length.
    double a_ = 2, b_ = 1;
};

class TGIS_CSProjPutninsP5p : public TGIS_CSProjPutninsP5 {
public:
    TGIS_CSProjPutninsP5p(int code, std::string name);
};

class TGIS_CSProjPutninsP6 : public TGIS_CSProjFormula {
public:
    TGIS_CSProjPutninsP6(int code, std::string name);

protected:
    void Forward() override;
    void Inverse() override;
    // a_ and b_ belong together: b_ is the left side of the auxiliary equation at the pole, where
    // it has to give √3. d_ sets the pole line through d_ − √(1 + f²): 2 − 2 = 0 is a point, while
    // the derived class's 3 − 2 = 1 is half its equator value of 2.
    double cx_ = 1.01346, cy_ = 0.91910, a_ = 4, b_ = 2.147143718212938, d_ = 2;
};

class TGIS_CSProjPutninsP6p : public TGIS_CSProjPutninsP6 {
public:
    TGIS_CSProjPutninsP6p(int code, std::string name);
};

// The inverse fails with −20 beyond its bound.
class TGIS_CSProjFlatPolarQuartic : public TGIS_CSProjFormula {
public:
    TGIS_CSProjFlatPolarQuartic(int code, std::string name);

protected:
    void Forward() override;
    void Inverse() override;
};

class TGIS_CSProjFlatPolarParabolic : public TGIS_CSProjFormula {
public:
    TGIS_CSProjFlatPolarParabolic(int code, std::string name);

protected:
    void Forward() override;
    void Inverse() override;
};

class TGIS_CSProjFlatPolarSine2 : public TGIS_CSProjFormula {
public:
    TGIS_CSProjFlatPolarSine2(int code, std::string name);

protected:
    void Forward() override;
    void Inverse() override;
};

// The Kavraisky V family; the tangent mode is Foucaut's.
class TGIS_CSProjKavraisky_V : public TGIS_CSProjFormula {
public:
    TGIS_CSProjKavraisky_V(int code, std::string name);

protected:
    void Forward() override;
    void Inverse() override;
    // The product of the three is 1 here and in each derived class, for example 1·2·0.5, and that
    // makes the projection equal-area in both modes. A new variant has to keep it.
    double cx_ = 0.899998670990378, cy_ = 1.50488, cp_ = 0.7383397691949881;
    // False: y follows sin p. True: y follows tan p, and x is scaled to match.
    bool tangent_ = false;
};

class TGIS_CSProjQuarticAuthalic : public TGIS_CSProjKavraisky_V {
public:
    TGIS_CSProjQuarticAuthalic(int code, std::string name);
};

class TGIS_CSProjFlatPolarSine1 : public TGIS_CSProjKavraisky_V {
public:
    TGIS_CSProjFlatPolarSine1(int code, std::string name);
};

class TGIS_CSProjFoucautPseudocylindrical : public TGIS_CSProjKavraisky_V {
public:
    TGIS_CSProjFoucautPseudocylindrical(int code, std::string name);
};

class TGIS_CSProjUrmaevFlatPolarSinusoidal : public TGIS_CSProjFormula {
public:
    TGIS_CSProjUrmaevFlatPolarSinusoidal(int code, std::string name);

protected:
    void Forward() override;
    void Inverse() override;
    // The one place that should change n_, as cy_ is derived from it and is 0 until this has run.
    void SetN(double n);
    // n_ scales sin φ before the arc sine. At 0.001 the angle stays below 0.001 rad and its cosine
    // is almost 1, so meridians are nearly straight and parallel.
    double n_ = 0.001, cy_ = 0;
};

class TGIS_CSProjWagner_I : public TGIS_CSProjUrmaevFlatPolarSinusoidal {
public:
    TGIS_CSProjWagner_I(int code, std::string name);
};

class TGIS_CSProjWagner_II : public TGIS_CSProjFormula {
public:
    TGIS_CSProjWagner_II(int code, std::string name);

protected:
    void Forward() override;
    void Inverse() override;
};

// StandardParallel_1 is the latitude of true scale.
class TGIS_CSProjWagner_III : public TGIS_CSProjFormula {
public:
    TGIS_CSProjWagner_III(int code, std::string name);
    void Prepare() override;

protected:
    void Forward() override;
    void Inverse() override;

private:
    // Horizontal scale derived from StandardParallel_1 by Prepare.
    double cx_ = 1;
};

class TGIS_CSProjWinkel_I : public TGIS_CSProjFormula {
public:
    TGIS_CSProjWinkel_I(int code, std::string name);
    void Prepare() override;

protected:
    void Forward() override;
    void Inverse() override;

private:
    // Cosine of StandardParallel_1, cached by Prepare; both directions read it, so a stale value
    // would shift them alike and go unnoticed in a round trip.
    double cosphi1_ = 1;
};

// Forward only.
class TGIS_CSProjBoggsEumorphic : public TGIS_CSProjFormula {
public:
    TGIS_CSProjBoggsEumorphic(int code, std::string name);

protected:
    void Forward() override;
};

class TGIS_CSProjCollignon : public TGIS_CSProjFormula {
public:
    TGIS_CSProjCollignon(int code, std::string name);

protected:
    void Forward() override;
    void Inverse() override;
};

class TGIS_CSProjCrasterParabolic : public TGIS_CSProjFormula {
public:
    TGIS_CSProjCrasterParabolic(int code, std::string name);

protected:
    void Forward() override;
    void Inverse() override;
};

class TGIS_CSProjFahey : public TGIS_CSProjFormula {
public:
    TGIS_CSProjFahey(int code, std::string name);

protected:
    void Forward() override;
    void Inverse() override;
};

// n = 0.75, fixed.
class TGIS_CSProjFoucautSinusoidal : public TGIS_CSProjFormula {
public:
    TGIS_CSProjFoucautSinusoidal(int code, std::string name);

protected:
    void Forward() override;
    void Inverse() override;

private:
    // Weights of φ and sin φ in y. They add up to 1, so x equals λ on the equator.
    double n_ = 0.75, m_ = 0.25;
};

class TGIS_CSProjHatano : public TGIS_CSProjFormula {
public:
    TGIS_CSProjHatano(int code, std::string name);

protected:
    void Forward() override;
    void Inverse() override;
};

class TGIS_CSProjNell : public TGIS_CSProjFormula {
public:
    TGIS_CSProjNell(int code, std::string name);

protected:
    void Forward() override;
    void Inverse() override;
};

class TGIS_CSProjNellHammer : public TGIS_CSProjFormula {
public:
    TGIS_CSProjNellHammer(int code, std::string name);

protected:
    void Forward() override;
    void Inverse() override;
};

// The sinusoidal projection within 40°44′11.8″ of the equator, Mollweide's
// beyond, both owned and handed this projection's datum; they compute on
// the sphere.
class TGIS_CSProjGoodeHomolosine : public TGIS_CSProjFormula {
public:
    TGIS_CSProjGoodeHomolosine(int code, std::string name);
    ~TGIS_CSProjGoodeHomolosine() override;
    void Prepare() override;

protected:
    void Forward() override;
    void Inverse() override;

private:
    // (lam, phi) through one owned projection, in this one's unit frame.
    void ForwardWith(TGIS_CSProjAbstract& inner);
    void InverseWith(TGIS_CSProjAbstract& inner);
    // Both are created in the constructor and live as long as this object. Forward picks between
    // them by latitude and Inverse by y.
    std::unique_ptr<TGIS_CSProjSinusoidal> sinu_;
    std::unique_ptr<TGIS_CSProjMollweide> moll_;
};
