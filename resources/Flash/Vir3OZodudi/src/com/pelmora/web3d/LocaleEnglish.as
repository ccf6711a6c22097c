package com.pelmora.web3d
{
	public class LocaleEnglish extends Locale
	{
		public function LocaleEnglish()
		{
			autoRotate = "Rotate automatically";
			manualRotate = "Rotate by hand";
			magnifier = "Magnifier";
			music = "Background music";
			fullScreen = "Full screen";
			about = "About";
			speed = "Rotation speed";
			loading = "Loading...";
			loadingBigImages = "Loading the big pictures...";
			noAnimation = "No animation";
			dataLoadFailed = "Cannot read the animation data: ";
			branches = "Branches";
		}
	}
}
